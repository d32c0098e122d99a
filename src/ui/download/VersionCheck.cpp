/*
 * Runs a single background check of the vendor's version page. Start copies the settings into a
 * thread running Run, which fetches the page with a connection that watches cancel_. If the page
 * text names another version and the user answers yes, Run opens the vendor's root page. finished_
 * becomes true when Run ends, or at once when no list service is configured. The destructor sets
 * cancel_ and joins the thread, so Run never outlives the object whose members it uses.
 */
#include "ui/download/VersionCheck.h"

#include "download/VendorSite.h"
#include "download/WebFetch.h"
#include "platform/UserInterface.h"

namespace {
constexpr char kOwnVersion[] = "1.29";
constexpr int kFetchSeconds = 15;
}  // namespace

CVersionCheck::CVersionCheck(IUserInterface& ui, OpenPage openPage) : ui_(ui), openPage_(std::move(openPage)) {}

CVersionCheck::~CVersionCheck() {
    Cancel();
    if (thread_.joinable()) thread_.join();
}

void CVersionCheck::Start(const CSettings& settings, SystemProxyLookup desktopProxy) {
    // A thread that was already started makes later calls do nothing, so each object checks at
    // most once.
    if (thread_.joinable()) return;
    // Without a list service there is no site to ask.
    if (!ListServiceConfigured(settings.VendorSite)) {
        finished_ = true;
        return;
    }
    // The settings are copied into the lambda so the thread does not depend on the caller's
    // object.
    thread_ = std::thread([this, settings, desktopProxy = std::move(desktopProxy)] { Run(settings, desktopProxy); });
}

void CVersionCheck::Cancel() { cancel_ = true; }

bool CVersionCheck::OffersNewVersion(const std::string& text) { return ::OffersNewVersion(text, kOwnVersion); }

void CVersionCheck::Run(CSettings settings, SystemProxyLookup desktopProxy) {
    WebConnection connection = WebConnectionFrom(settings, std::move(desktopProxy));
    // The fetch reads the cancel_ flag through this pointer; it stays valid because the destructor
    // joins before the member goes away.
    connection.cancel = &cancel_;
    const std::string text =
        FetchUrlText(VendorPageUrl(settings.VendorSite, kVersionPage), false, kFetchSeconds, connection);
    // cancel_ is tested again after Ask returns, so a cancel made while the question was open
    // keeps the page from being opened.
    if (!cancel_ && OffersNewVersion(text) &&
        ui_.Ask("Vantor " + text + " is released.\r\nDo you want to download the new version now?") && !cancel_) {
        openPage_(VendorPageUrl(settings.VendorSite, "/"));
    }
    finished_ = true;
}
