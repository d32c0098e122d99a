#pragma once

// Command ids of the main window.  Menus, toolbar, accelerators, the list's
// context menu and the tray menu all carry these ids in their QActions; the
// core's command handlers (switching) answer to the same ids.
enum CommandId : int {
    ID_FILTER_BAR = 120,
    ID_LOAD_LIST = 32774,
    ID_EXPORT_ALL = 32775,
    ID_TEST_ALL = 32780,
    ID_TEST_STOP = 32782,
    ID_DELETE_DUPLICATES = 32783,
    ID_COPY = 32784,
    ID_TEST_SELECTED = 32785,
    ID_DELETE = 32786,
    ID_DELETE_TIMEOUTS = 32787,
    ID_DELETE_DANGEROUS = 32788,
    ID_PASTE = 32789,
    ID_ENABLE_AUTO_SWITCH = 32791,
    ID_SET_ACTIVE = 32795,
    ID_ADD = 32797,
    ID_SETTINGS = 32803,
    ID_EXPORT_SELECTED = 32804,
    ID_SELECT_ALL = 32805,
    ID_SHOW_MAIN_WINDOW = 32806,
    ID_SWITCH_FIRST = 32807,
    ID_SWITCH_LAST = 32818,
    ID_DIRECT_CONNECTION = 32819,
    ID_DOWNLOAD_LIST = 32822,
    ID_HIDE_TO_TRAY = 32823,
    ID_REVERSE_SELECTION = 32824,
    ID_HELP = 32825,
    ID_SYSTEM_CHECK = 32826,
    ID_RETRY_TIMEOUTS = 32827,
    ID_AUTO_SWITCHING = 32828,
    ID_SWITCH_SETTINGS = 32829,
    ID_FIREFOX_SUPPORT = 32830,
    ID_SHOW_MY_IP = 32831,
    ID_DOWNLOAD_NORMAL = 32832,
    ID_AUTO_FRESH = 32835,
    ID_EMPTY_BEFORE_DOWNLOAD = 32836,
    ID_FILTER = 32841,
    ID_DOWNLOAD_PREMIUM = 32844,
    ID_DOWNLOAD_GOOGLE = 32845,
    ID_DOWNLOAD_HTTPS = 32846,
    ID_SELECT_ALL_AUTO_SWITCH = 32847,
    ID_UPDATE_COUNTRY_DATA = 32848,
    ID_NEXT_PROXY = 32849,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
};

// The tray menu shows at most this many switch-list entries.
inline constexpr int kTraySwitchEntries = 11;
