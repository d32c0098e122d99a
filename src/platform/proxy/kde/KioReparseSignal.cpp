/*
 * Finds the session bus of the running session without starting one, then connects to it directly,
 * broadcasts KIO's reparse signal and flushes it. A BusDeadline made before the first bus call
 * shares one GCancellable with every call of that scope. Its watcher thread cancels it once the
 * limit passes. Its destructor, which runs after the bus is closed and released, wakes and joins
 * the watcher.
 */
#include "platform/proxy/kde/KioReparseSignal.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
// One budget for the whole scope, not for each call: the watcher's clock starts when the
// BusDeadline is constructed.
constexpr auto kBusLimit = std::chrono::milliseconds(1000);

// Cancels the bus calls of its scope once the limit passes, so that a bus
// that accepts but never answers cannot hold the window thread.
class BusDeadline {
public:
    BusDeadline() : cancellable_(g_cancellable_new()) {
        watch_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // The predicate wait returns false only when the limit passes with finished_ still
            // false; after the cancel, the bus calls that share the cancellable fail as cancelled.
            if (!done_.wait_for(lock, kBusLimit, [this] { return finished_; })) g_cancellable_cancel(cancellable_);
        });
    }
    // finished_ is set under the lock before the notify, so the watcher cannot miss the wake-up;
    // the join comes before the unref, so the thread never touches a freed cancellable.
    ~BusDeadline() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        done_.notify_all();
        watch_.join();
        g_object_unref(cancellable_);
    }
    GCancellable* Cancellable() const { return cancellable_; }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watch_;
};
}  // namespace

std::string SessionBusAddress() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative runtime directory is refused, not resolved against the working directory.
    if (!runtime || *runtime != '/') return {};
    std::string socketPath = std::string(runtime) + "/bus";
    struct stat info;
    // Only an existing socket counts, so a missing path gives "" rather than a connection attempt.
    if (stat(socketPath.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return {};
    // The path is escaped because characters such as ',' ';' or '=' have their own meaning in a
    // D-Bus address.
    gchar* escaped = g_dbus_address_escape_value(socketPath.c_str());
    std::string result = std::string("unix:path=") + escaped;
    g_free(escaped);
    return result;
}

bool SignalKioReparse(const std::string& address) {
    if (address.empty()) return false;
    BusDeadline deadline;
    GError* error = nullptr;
    // MESSAGE_BUS_CONNECTION makes GIO register with the bus, which a broadcast signal needs.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, deadline.Cancellable(), &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    // A null destination broadcasts; the && skips the flush when the emit already failed.
    bool sent = g_dbus_connection_emit_signal(bus, nullptr, "/KIO/Scheduler", "org.kde.KIO.Scheduler",
                                              "reparseSlaveConfiguration", g_variant_new("(s)", ""), &error) &&
                g_dbus_connection_flush_sync(bus, deadline.Cancellable(), &error);
    g_clear_error(&error);
    // Closed on success and failure alike; an error from the close is not looked at.
    g_dbus_connection_close_sync(bus, deadline.Cancellable(), nullptr);
    g_object_unref(bus);
    return sent;
}
