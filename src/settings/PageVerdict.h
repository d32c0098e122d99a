#pragma once

// The answer of one settings page to the sheet's OK.  A refusal names the
// control (by its id on the page) that holds the input the user must fix,
// so the sheet can show that page and put the focus there.
struct PageVerdict {
    bool accepted = true;
    int control = 0;

    static PageVerdict Accept() { return {}; }
    static PageVerdict Refuse(int control) { return {false, control}; }
};
