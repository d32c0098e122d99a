#pragma once

// Command ids of the main window that proxy switching handles.  The window's
// menus, toolbar, list context menu and tray menu carry the same numbers.
enum SwitchCommand : int {
    kCmdEnableAutoSwitch = 32791,
    kCmdSetActive = 32795,
    kCmdSwitchEntryFirst = 32807,  // tray menu: newest switch-list entry
    kCmdSwitchEntryLast = 32818,   // tray menu: at most the 12th entry
    kCmdDirectConnection = 32819,
    kCmdAutoSwitching = 32828,
    kCmdFirefoxSupport = 32830,
    kCmdSelectAllAutoSwitch = 32847,
};

// The tray menu shows at most this many switch-list entries.
inline constexpr int kTraySwitchEntries = 11;
