/*
 * Helpers for proxy-switching tests. SwitchTestHost keeps a queue of posted tasks, the ids of the
 * threads that posted them and a list of event notes, all under one mutex. Other threads post, and
 * the test thread runs the tasks through PumpUntil or RunPosted. AddonListener is a loopback TCP
 * server on its own thread that stores all bytes of each connection as one message, and SendTo is
 * its matching sender. The remaining helpers add and remove proxy records, read and write GNOME
 * proxy settings through GSettings, and build a listener whose accept queue is full.
 */
#include "support/SwitchTestSupport.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

// The caller's thread id is stored with each task, so a test can check which threads posted work.
// notify_all wakes a PumpUntil that is waiting for tasks.
void SwitchTestHost::PostToWindowThread(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    posters_.push_back(std::this_thread::get_id());
    posted_.notify_all();
}

// Runs posted tasks one at a time until done() holds or limit passes, and returns done() as last
// checked. Each task runs outside the lock, so a task may post further tasks without deadlock.
bool SwitchTestHost::PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            // done() may turn true without a task (a reply arriving on a
            // socket), so it is looked at again every few milliseconds.
            auto until = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
            if (posted_.wait_until(lock, until, [this] { return !tasks_.empty(); })) {
                task = std::move(tasks_.front());
                tasks_.pop_front();
            } else if (std::chrono::steady_clock::now() >= deadline) {
                break;
            }
        }
        if (task) task();
    }
    return done();
}

// Drains the queue, including tasks posted by the tasks it runs, and returns how many ran. It does
// not wait for tasks still to come.
int SwitchTestHost::RunPosted() {
    int n = 0;
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(mutex_);
            if (tasks_.empty()) return n;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
        ++n;
    }
}

std::vector<std::thread::id> SwitchTestHost::Posters() const {
    std::lock_guard lock(mutex_);
    return posters_;
}

std::vector<std::string> SwitchTestHost::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void SwitchTestHost::ClearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void SwitchTestHost::Note(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

// Port 0 lets the kernel choose, and getsockname reads the chosen port back. When bind or listen
// fails, errno is kept in error_ and no thread starts. The thread starts only after fd_ is set,
// because Run reads it.
AddonListener::AddonListener(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
        error_ = errno;
        close(fd);
        return;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    fd_ = fd;
    thread_ = std::thread(&AddonListener::Run, this);
}

// shutdown wakes the accept blocked in Run with an error, so Run returns and the join completes.
// The descriptor is closed only after the join, so Run never uses a closed or reused number.
AddonListener::~AddonListener() {
    if (fd_ < 0) return;
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
}

void AddonListener::Run() {
    for (;;) {
        // Handles one connection at a time. A message is every byte received until the peer closes
        // its sending side, and closing the peer afterwards is what SendTo waits for.
        int peer = accept(fd_, nullptr, nullptr);
        if (peer < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        std::string message;
        char buffer[512];
        ssize_t n;
        while ((n = recv(peer, buffer, sizeof buffer, 0)) > 0) message.append(buffer, static_cast<size_t>(n));
        close(peer);
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        arrived_.notify_all();
    }
}

// Returns every message so far once count have arrived or limit passes, so the result can be
// shorter than count.
std::vector<std::string> AddonListener::WaitFor(size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, limit, [&] { return messages_.size() >= count; });
    return messages_;
}

// Sends a marker through the listener itself. SendTo returns only after the listener has closed
// its side, so any sender that finished earlier already has its message stored. The marker is then
// removed, so Messages and WaitFor do not see it.
bool AddonListener::Sync() {
    const std::string marker = "#sync";
    if (!SendTo(port_, marker)) return false;
    std::unique_lock lock(mutex_);
    bool seen = arrived_.wait_for(lock, std::chrono::seconds(5),
                                  [&] { return !messages_.empty() && messages_.back() == marker; });
    if (seen) messages_.pop_back();
    return seen;
}

// True once the latest message equals expected. An older match followed by another message does
// not count.
bool AddonListener::WaitForLast(const std::string& expected, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return !messages_.empty() && messages_.back() == expected; });
}

std::vector<std::string> AddonListener::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// Returns a port that was free when the probe listener bound it; the probe closes it again at
// once.
uint16_t FreeLoopbackPort() {
    AddonListener probe(0);
    return probe.Port();
}

// Connects to the loopback port, sends all bytes, ends the sending side, then reads until the
// listener closes, waiting up to 2 seconds per read. Returns false when the connect or the full
// send fails.
bool SendTo(uint16_t port, const std::string& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
              send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    // As Vantor's own senders do: the socket is held until the listener has
    // read and closed, so that it can see whose it is.
    shutdown(fd, SHUT_WR);
    timeval wait{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char byte;
    while (ok && recv(fd, &byte, 1, 0) > 0) {
    }
    close(fd);
    return ok;
}

std::vector<CProxyRecord*> AddRecords(CProxyList& list, const std::vector<std::string>& addresses) {
    std::vector<CProxyRecord*> added;
    for (const std::string& address : addresses) {
        auto record = std::make_unique<CProxyRecord>();
        size_t colon = address.find(':');
        record->SetIp(address.substr(0, colon));
        record->SetPort(address.substr(colon + 1));
        record->latency = 500;
        record->status = kStatusGood;
        CProxyRecord* r = list.Append(std::move(record));
        list.view.push_back(r);
        added.push_back(r);
    }
    Renumber(list);
    return added;
}

// Removes every occurrence of each record from master before deleting it, then replaces view with
// master so view holds no freed pointer. Any filtering the view had before is lost.
void DeleteRecords(CProxyList& list, const std::vector<CProxyRecord*>& records) {
    for (CProxyRecord* r : records) {
        std::erase(list.master, r);
        delete r;
    }
    list.view = list.master;
    Renumber(list);
}

// Both index fields take the record's position in view, from 0 to size - 1.
void Renumber(CProxyList& list) {
    for (size_t i = 0; i < list.view.size(); ++i) list.view[i]->index = list.view[i]->index2 = static_cast<uint32_t>(i);
}

namespace {
// With no child name, returns the root proxy schema. Otherwise returns the child settings object
// after dropping the root reference. The caller unrefs the result.
GSettings* OpenProxySettings(const char* child) {
    GSettings* root = g_settings_new("org.gnome.system.proxy");
    if (!child) return root;
    GSettings* sub = g_settings_get_child(root, child);
    g_object_unref(root);
    return sub;
}
}  // namespace

std::string GnomeProxyString(const char* child, const char* key) {
    GSettings* settings = OpenProxySettings(child);
    gchar* value = g_settings_get_string(settings, key);
    std::string text = value;
    g_free(value);
    g_object_unref(settings);
    return text;
}

int GnomeProxyInt(const char* child, const char* key) {
    GSettings* settings = OpenProxySettings(child);
    int value = g_settings_get_int(settings, key);
    g_object_unref(settings);
    return value;
}

// Asks the separate gsettings program rather than this process's GSettings, and strips trailing
// newlines and spaces. The value comes back in GVariant text form, so a string keeps its quotes. A
// fixed message is returned when the program cannot be spawned.
std::string GsettingsCommand(const std::string& schema, const std::string& key) {
    gchar* argv[] = {const_cast<gchar*>("gsettings"), const_cast<gchar*>("get"), const_cast<gchar*>(schema.c_str()),
                     const_cast<gchar*>(key.c_str()), nullptr};
    gchar* out = nullptr;
    gint status = 0;
    if (!g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, nullptr, &status,
                      nullptr))
        return "(gsettings did not start)";
    std::string text = out ? out : "";
    g_free(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

// valueText is parsed as the type of the key's current value, so "8080" for an integer key becomes
// an integer. Text that does not parse leaves the key unchanged. g_settings_sync flushes the write
// before returning, so other processes can see it.
void GsettingsSet(const std::string& schema, const std::string& key, const std::string& valueText) {
    GSettings* settings = g_settings_new(schema.c_str());
    GVariant* current = g_settings_get_value(settings, key.c_str());
    GVariant* value = g_variant_parse(g_variant_get_type(current), valueText.c_str(), nullptr, nullptr, nullptr);
    g_variant_unref(current);
    if (value) {
        g_settings_set_value(settings, key.c_str(), value);
        g_variant_unref(value);
    }
    g_settings_sync();
    g_object_unref(settings);
}

// Resets the key to its schema default and flushes, as GsettingsSet does.
void GsettingsReset(const std::string& schema, const std::string& key) {
    GSettings* settings = g_settings_new(schema.c_str());
    g_settings_reset(settings, key.c_str());
    g_settings_sync();
    g_object_unref(settings);
}

// Returns a connected descriptor that the caller must close, or -1.
int ConnectTo(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}

// Listens with a backlog of 0 and never accepts, then fills the queue with non-blocking connects
// that are kept open. A connect that completes at once, or becomes writable within 300 ms, took a
// queue slot. The first one still pending after 300 ms sets ok_, meaning later clients will hang
// in connect. At most 16 connects are tried.
HungAddon::HungAddon() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd_, 0) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    address.sin_port = htons(port_);
    // Connect until one is left waiting: from then on the queue is full.
    for (int i = 0; i < 16 && !ok_; ++i) {
        int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        fillers_.push_back(filler);
        if (connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
        pollfd p{filler, POLLOUT, 0};
        ok_ = poll(&p, 1, 300) == 0;
    }
}

// Closing the fillers frees the queue; the listener is closed last.
HungAddon::~HungAddon() {
    for (int filler : fillers_) close(filler);
    if (fd_ >= 0) close(fd_);
}
