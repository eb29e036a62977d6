// The failure-report file, the handler of last resort, the allocator's reserves and the exit.
// Everything here may run after a fault or with memory exhausted: nothing allocates.

#include <malloc.h>
#include <windows.h>

#include <cstdint>

#include "platform/platform.h"

namespace recall::platform {

namespace {

// Stack kept back for the handler of last resort. After a stack overflow the handler runs on
// this alone, and it has to write the console report and the report file and wait for the
// pause key on it. Under Wine that whole path needs between 8 and 12 KiB; the rest is room for
// a heavier exception dispatch on Windows.
constexpr ULONG stack_kept_for_handler = 64 * 1024;

void (*fault_handler)() = nullptr;

std::uintptr_t page_size() {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  return system.dwPageSize;
}

// A stack overflow is raised, with the kept stack still free, only when the overflowing stack
// meets a guard page above the kept part; the stack then moves the guard down page by page into
// the kept part, as a Windows stack does with its own. Wine commits a main thread's whole stack
// and guards only its very last page, where no room is left to run any handler, so this adds a
// guard page a few pages above the kept part. It sits that low because a guard page is also met
// by system calls that write into it, and those fail there: only a stack that is overflowing
// anyway comes so far. Where that page is not committed (a stack that Windows commits as it
// grows) the request fails, and the stack's own guard does the work.
void place_stack_guard() {
  const std::uintptr_t page = page_size();
  volatile char marker = 0;
  MEMORY_BASIC_INFORMATION stack;
  if (VirtualQuery(const_cast<const char*>(&marker), &stack, sizeof stack) == 0) return;
  const auto stack_end = reinterpret_cast<std::uintptr_t>(stack.AllocationBase);
  const std::uintptr_t guard = stack_end + stack_kept_for_handler + 4 * page;
  if (guard + 2 * page > reinterpret_cast<std::uintptr_t>(&marker)) return;
  DWORD previous = 0;
  VirtualProtect(reinterpret_cast<void*>(guard), page, PAGE_READWRITE | PAGE_GUARD, &previous);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS*) {
  if (fault_handler != nullptr) fault_handler();
  return EXCEPTION_EXECUTE_HANDLER;
}

bool write_all(HANDLE file, const char* bytes, std::size_t count) {
  DWORD written = 0;
  return WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) != 0 &&
         written == count;
}

// Writes `text` with each line feed as carriage return and line feed, through a small buffer.
bool write_text_lines(HANDLE file, const char* text, std::size_t count) {
  char chunk[256];
  std::size_t used = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (used + 2 > sizeof chunk) {
      if (!write_all(file, chunk, used)) return false;
      used = 0;
    }
    if (text[i] == '\n') chunk[used++] = '\r';
    chunk[used++] = text[i];
  }
  return write_all(file, chunk, used);
}

}  // namespace

// The name may already stand for a symbolic link planted in the working directory, which would
// have the report overwrite another file. So the name is opened as itself, not emptied yet, and
// looked at: a link or mount point, a directory or anything but a file on disk is refused. Other
// reparse points (a file kept by a cloud service, say) are files all the same and are reached
// through their name; the first handle, which shares no deletion, keeps that name from being
// swapped in the meantime.
bool write_report_file(const char* name, const char* text, std::size_t count) {
  constexpr DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  HANDLE itself = CreateFileA(name, GENERIC_WRITE, share, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (itself == INVALID_HANDLE_VALUE) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const bool looked =
      GetFileInformationByHandleEx(itself, FileAttributeTagInfo, &tag, sizeof tag) &&
      GetFileType(itself) == FILE_TYPE_DISK;
  const bool reparse = (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  bool written = false;
  if (looked && (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      !(reparse && IsReparseTagNameSurrogate(tag.ReparseTag))) {
    HANDLE file = itself;
    if (reparse) {
      file = CreateFileA(name, GENERIC_WRITE, share, nullptr, TRUNCATE_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (file != INVALID_HANDLE_VALUE) {
      written = (reparse || SetEndOfFile(file)) && write_text_lines(file, text, count);
      if (file != itself) written = CloseHandle(file) != 0 && written;
    }
  }
  const bool closed = CloseHandle(itself) != 0;
  return written && closed;
}

void install_fault_handler(void (*handler)()) {
  fault_handler = handler;
  ULONG guarantee = stack_kept_for_handler;
  SetThreadStackGuarantee(&guarantee);
  place_stack_guard();
  SetUnhandledExceptionFilter(on_unhandled_exception);
}

void release_memory_reserves() {
  _heapmin();
  HeapCompact(GetProcessHeap(), 0);
}

void exit_process(int status) {
  ExitProcess(static_cast<UINT>(status));
}

}  // namespace recall::platform
