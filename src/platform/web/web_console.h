#pragma once

// What the page's process functions need of its console (web_console.cpp).

namespace recall::platform {

// Sends what the game has written to the screen and not yet presented; nothing when it has
// written nothing.
void send_page_screen();

}  // namespace recall::platform
