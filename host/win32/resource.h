#pragma once

// The application icon.
#define IDI_APP_ICON 101
