// After each change of kioslaverc, running KDE programs are told over the
// session bus to read it again; without a bus the change still goes through.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/proxy/kde/KdeProxyFile.h"
#include "platform/proxy/kde/KioReparseSignal.h"
#include "support/PrivateSessionBus.h"
#include "support/TempDir.h"

using namespace std::chrono_literals;

namespace {
// Collects the string argument of each signal heard, in order of arrival.
struct Heard {
    std::vector<std::string> arguments;
};

// A signal whose body is not a single string is still counted and recorded as an empty text. A
// signal without arguments and one carrying "" therefore both show as "".
void OnReparse(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
               gpointer data) {
    const gchar* argument = "";
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) g_variant_get(parameters, "(&s)", &argument);
    static_cast<Heard*>(data)->arguments.emplace_back(argument);
}
}  // namespace

TEST(KioReparse, EachChangeOfTheFileIsAnnouncedOnTheSessionBus) {
    TempDir dir("vantor-kio");
    PrivateSessionBus bus(dir.File("bus"));
    ASSERT_TRUE(bus.Up()) << "dbus-daemon did not start";
    GError* error = nullptr;
    // A connection of its own on the private bus, as another program of the session would have.
    GDBusConnection* listener = g_dbus_connection_new_for_address_sync(
        bus.Address().c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_TRUE(listener) << (error ? error->message : "");
    Heard heard;
    guint subscription =
        g_dbus_connection_signal_subscribe(listener, nullptr, "org.kde.KIO.Scheduler", "reparseSlaveConfiguration",
                                           "/KIO/Scheduler", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, OnReparse, &heard,
                                           nullptr);
    // The match rule is in place once a call made after it has returned.
    GVariant* id = g_dbus_connection_call_sync(listener, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "GetId", nullptr, nullptr,
                                               G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (id) g_variant_unref(id);

    // The backend is pointed at the private bus by its address.
    CKdeProxyFile desktop(dir.File("kioslaverc"), bus.Address());
    ASSERT_TRUE(desktop.SetProxy("192.0.2.4", "8080", DesktopProxyProtocol::kHttp));
    ASSERT_TRUE(desktop.SetDirect());
    ASSERT_TRUE(desktop.SetProxy("192.0.2.5", "1080", DesktopProxyProtocol::kSocks));
    // Refused: nothing written, nothing announced.
    EXPECT_FALSE(desktop.SetProxy("192.0.2.4", "0", DesktopProxyProtocol::kHttp));
    // The callback is dispatched from the default main context, so that context is pumped until
    // three signals arrive or five seconds pass. The further 200 ms and a last drain give any
    // fourth signal, such as one from the refused call, time to arrive and fail the comparison.
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (heard.arguments.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(200ms);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_EQ(heard.arguments, (std::vector<std::string>{"", "", ""}));
    g_dbus_connection_signal_unsubscribe(listener, subscription);
    g_object_unref(listener);
}

TEST(KioReparse, WithoutASessionBusTheChangeIsMadeQuietly) {
    TempDir dir("vantor-kio");
    // Three addresses are tried: an empty one, a socket path with nothing behind it, and text that
    // is no address. Each must return within two seconds, still write the file, and make
    // SignalKioReparse report false.
    for (const std::string& address : {std::string(), "unix:path=" + dir.File("no-bus-here"), std::string("junk:")}) {
        CKdeProxyFile desktop(dir.File("kioslaverc"), address);
        auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(desktop.SetProxy("192.0.2.4", "8080", DesktopProxyProtocol::kHttp)) << address;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << address;
        EXPECT_EQ(desktop.Read()->host, "192.0.2.4") << address;
        EXPECT_FALSE(SignalKioReparse(address)) << address;
    }
}

TEST(KioReparse, TheSessionBusIsFoundButNeverStarted) {
    TempDir dir("vantor-kio");
    const char* savedAddress = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    std::string keepAddress = savedAddress ? savedAddress : "";
    std::string keepRuntime = savedRuntime ? savedRuntime : "";

    // An address in DBUS_SESSION_BUS_ADDRESS is returned as it stands, with no check for a socket
    // behind it.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
    EXPECT_EQ(SessionBusAddress(), "unix:path=/run/user/1000/bus");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without that variable, the bus socket under XDG_RUNTIME_DIR is used only once a socket
    // exists there; before that the result is empty.
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    EXPECT_EQ(SessionBusAddress(), "");  // no socket there: no bus, and none is started
    PrivateSessionBus bus(dir.File("bus"));
    ASSERT_TRUE(bus.Up());
    EXPECT_EQ(SessionBusAddress(), "unix:path=" + dir.File("bus"));

    // DBUS_SESSION_BUS_ADDRESS was unset above and stays unset unless it had a value before.
    if (savedAddress) setenv("DBUS_SESSION_BUS_ADDRESS", keepAddress.c_str(), 1);
    if (savedRuntime) {
        setenv("XDG_RUNTIME_DIR", keepRuntime.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
}
