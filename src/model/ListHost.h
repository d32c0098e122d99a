#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "model/ProxyKind.h"

class CProxyRecord;

// What the list operations ask of the main window besides log lines and
// message boxes (IUserInterface).  The Qt window implements it; tests
// replace it.  Called on the thread that runs the list operation.
class IListHost {
public:
    virtual ~IListHost() = default;

    // Whether the busy state is anything but idle (testing, downloading...).
    virtual bool IsBusy() const = 0;
    // The list view's item count becomes the view list's length and the
    // visible rows are drawn again.
    virtual void RedrawList() = 0;
    // The list-changed check of proxy switching: recounts Working and
    // Anonymous, drops an active proxy that is no longer listed, counts the
    // switch list again and schedules the status panel refresh.
    virtual void ListChanged() = 0;
    // The same check after a download joined new records to the list: every
    // record has been checked and counted already (working, anonymous);
    // earlier holds the records listed before, in their new order, among
    // which alone an active proxy or a switch-list entry can be.  A host
    // without proxy switching may simply check the whole list again.
    virtual void ListJoined(const std::vector<CProxyRecord*>& /*earlier*/, int /*working*/, int /*anonymous*/) {
        ListChanged();
    }
    // The filter bar's text.
    virtual void SetFilterText(std::string_view text) = 0;
    // Starts Test All after the current command has returned.
    virtual void PostTestAll() = 0;
    // The kind of the bareCount addresses of a Load List or Paste written
    // without a scheme, offered with the ImportKind setting chosen; the
    // choice becomes the setting.  nullopt when the user cancels the import.
    // A host that offers nothing keeps the setting.
    virtual std::optional<ProxyKind> ChooseBareKind(int /*bareCount*/, ProxyKind remembered) { return remembered; }
    // The list file held this record as the active proxy.
    virtual void SetActiveProxy(CProxyRecord* record) = 0;
};
