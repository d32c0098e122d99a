/*
 * Serves HTTP through libmicrohttpd, with its own polling threads, and keeps a ConnectionWatch
 * record for each connection from open to close; the static callbacks find that record again
 * through the connection's socket context. For each request, the URI callback stores the target,
 * the access callback marks the head's arrival and answers on a later call, and the completion
 * callback writes one access-log line and resets the record for the next request on the
 * connection. A list request whose list is stale is suspended until the refresher calls back, and
 * it waits at most once. Every other path goes to the service pages. Stop stops the refresher
 * before the daemon.
 */
#include "HttpService.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <thread>
#include <utility>
#include <vector>

#include "AccessLog.h"
#include "ServicePages.h"

namespace {

using Record = ConnectionWatch::Record;

// Returns the record that the connection callback stored as the connection's context, or nullptr
// when the library gives no info.
Record* RecordOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<Record*>(info->socket_context) : nullptr;
}

// Only IPv4 peers are decoded; any other family, or a missing address, gives "-" and port 0, and
// that "-" is what the log line then shows.
std::pair<std::string, int> Peer(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr || info->client_addr->sa_family != AF_INET) return {"-", 0};
    const auto* peer = reinterpret_cast<const sockaddr_in*>(info->client_addr);
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &peer->sin_addr, text, sizeof text);
    return {text, ntohs(peer->sin_port)};
}

// A header with no value is kept with an empty string, because a std::string may not be built from
// a null pointer.
MHD_Result CollectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<std::vector<std::pair<std::string, std::string>>*>(cls)->emplace_back(key, value ? value : "");
    return MHD_YES;
}

// Frees the heap-held shared_ptr that Queue gives the response; the body string itself goes only
// when no other holder is left.
void ReleaseBody(void* cls) { delete static_cast<std::shared_ptr<const std::string>*>(cls); }

}  // namespace

// The library's callbacks, with the service as their closure.
struct HttpService::Callbacks {
    // Returning MHD_NO makes the library end the connection; that happens only when no record is
    // found or the reply could not be queued.
    static MHD_Result Access(void* cls, MHD_Connection* connection, const char*, const char* method,
                             const char* version, const char*, size_t* uploadSize, void**) {
        Record* record = RecordOf(connection);
        if (!record) return MHD_NO;
        auto* service = static_cast<HttpService*>(cls);
        // The first call brings the head; the answer waits for the last one,
        // after any body, or the library ends the connection after the reply.
        if (!record->headSeen) {
            record->headSeen = true;
            service->watch_.HeadArrived(*record);
            record->method = method;
            record->version = version;
            return MHD_YES;
        }
        // While a body arrives, the call repeats with its size; setting the size to 0 marks every
        // byte as used, so the body is dropped without being read.
        if (*uploadSize != 0) {
            *uploadSize = 0;  // a body is not read
            return MHD_YES;
        }
        // Once a reply is queued, further calls for the same request change nothing.
        if (record->status != 0) return MHD_YES;
        return service->Answer(connection, *record) ? MHD_YES : MHD_NO;
    }

    // The library calls this before the first access call, so record->target is already set when
    // Answer reads it; returning nullptr leaves the per-request context empty.
    static void* Target(void*, const char* uri, MHD_Connection* connection) {
        if (Record* record = RecordOf(connection)) record->target = uri;
        return nullptr;
    }

    // RequestEnded runs for every ending, logged or not, so the next request always starts with a
    // clean record and a new head deadline.
    static void Completed(void* cls, MHD_Connection* connection, void**, MHD_RequestTerminationCode how) {
        Record* record = RecordOf(connection);
        if (!record) return;
        if (record->status != 0) {
            // A request that ended other than in full success logs -1, which the log line writes
            // as "-".
            const long long bytes = how == MHD_REQUEST_TERMINATED_COMPLETED_OK ? static_cast<long long>(record->bytes) : -1;
            WriteLogLine(AccessLogLine(Peer(connection).first, std::time(nullptr), record->method, record->target,
                                       record->version, record->status, bytes));
        }
        static_cast<HttpService*>(cls)->watch_.RequestEnded(*record);
    }

    // The record made on the start notification lives in the connection's context until Closed
    // deletes it on the close notification.
    static void Connection(void* cls, MHD_Connection* connection, void** context, MHD_ConnectionNotificationCode what) {
        auto* service = static_cast<HttpService*>(cls);
        if (what == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            *context = service->watch_.Opened(info ? info->connect_fd : -1);
        } else {
            service->watch_.Closed(static_cast<Record*>(*context));
            *context = nullptr;
        }
    }
};

// The watch gets its head deadline from headSeconds, so each request head has that many seconds
// before its socket is shut down.
HttpService::HttpService(CListService& lists, const ServiceLimits& limits, std::string speedKeyword)
    : lists_(lists),
      limits_(limits),
      speedKeyword_(std::move(speedKeyword)),
      watch_(std::chrono::seconds(limits.headSeconds)),
      refresher_(lists, std::chrono::seconds(1)) {}

HttpService::~HttpService() { Stop(); }

// Returns false when address is not a dotted IPv4 address or when the daemon does not start.
bool HttpService::Start(const std::string& address, int port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return false;
    // A thread count of 0 means one thread per hardware thread, and never fewer than one when
    // hardware_concurrency reports 0.
    const unsigned threads = limits_.threads ? limits_.threads : std::max(1u, std::thread::hardware_concurrency());
    // The head and the reply's own header share one pool per connection;
    // the reply's body is sent from the shared copy and takes none of it.
    const size_t pool = limits_.headBytes + 2048;
    // For example, a headBytes of 8192 gives each connection a pool of 10240 bytes.
    daemon_ = MHD_start_daemon(
        MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME, 0, nullptr, nullptr,
        &Callbacks::Access, this,
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<const sockaddr*>(&where),
        MHD_OPTION_LISTENING_ADDRESS_REUSE, 1u,
        MHD_OPTION_CONNECTION_LIMIT, limits_.connections,
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, limits_.perAddress,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, pool,
        MHD_OPTION_CONNECTION_TIMEOUT, limits_.idleSeconds,
        MHD_OPTION_THREAD_POOL_SIZE, threads,
        MHD_OPTION_URI_LOG_CALLBACK, &Callbacks::Target, this,
        MHD_OPTION_NOTIFY_COMPLETED, &Callbacks::Completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, &Callbacks::Connection, this,
        MHD_OPTION_END);
    if (!daemon_) return false;
    // When port 0 was asked for, the bound port read back here is the one siteUrl_ names; the
    // requested port is used only if the library cannot tell.
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = bound ? bound->port : port;
    siteUrl_ = "http://" + address + ":" + std::to_string(port_);
    return true;
}

void HttpService::Stop() {
    // Requests waiting for a list go on first: the library does not stop
    // with connections held back.
    refresher_.Stop();
    if (daemon_) MHD_stop_daemon(daemon_);
    // Clearing the pointer makes the destructor's call to Stop skip the daemon after an explicit
    // Stop.
    daemon_ = nullptr;
}

bool HttpService::Answer(MHD_Connection* connection, Record& record) {
    const std::string_view target = record.target;
    const std::string_view path = TargetPath(target);
    if (path == "/getproxylist.php") {
        const std::size_t mark = target.find('?');
        const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
        // A stale list makes the request wait only once: waited stays set, so when Access calls
        // Answer again after the resume, the request is answered even if the list is still stale.
        if (!record.waited && lists_.Stale(query)) {
            record.waited = true;
            MHD_suspend_connection(connection);
            if (refresher_.After([connection] { MHD_resume_connection(connection); })) return true;
            // When After does not take the callback, the connection is resumed at once and
            // answered with the list as it stands.
            MHD_resume_connection(connection);
        }
        CListService::Reply reply = lists_.Answer(query);
        return Queue(connection, record, reply.status, "application/octet-stream", std::move(reply.body));
    }
    std::vector<std::pair<std::string, std::string>> headers;
    MHD_get_connection_values(connection, MHD_HEADER_KIND, &CollectHeader, &headers);
    const auto [peerAddress, peerPort] = Peer(connection);
    const PageRequest request{record.method, path, headers, peerAddress, peerPort};
    // Any path that ServicePage does not know gets the not-found page.
    PageReply page = ServicePage(request, siteUrl_, speedKeyword_).value_or(NotFoundPage());
    return Queue(connection, record, page.status, page.contentType.c_str(),
                 std::make_shared<const std::string>(std::move(page.body)));
}

bool HttpService::Queue(MHD_Connection* connection, Record& record, int status, const char* contentType,
                        std::shared_ptr<const std::string> body) {
    // The size is read before the body is moved into its holder.
    const std::size_t size = body->size();
    // The reply holds the body it sends; a list swapped in meanwhile frees
    // the old one when its last reply is done.
    auto held = std::make_unique<std::shared_ptr<const std::string>>(std::move(body));
    // The response points into the shared string's data, which the holder keeps alive until
    // ReleaseBody runs with held.get().
    MHD_Response* response = MHD_create_response_from_buffer_with_free_callback_cls(
        size, const_cast<char*>((*held)->data()), &ReleaseBody, held.get());
    // On failure the unique_ptr still owns the holder and frees it.
    if (!response) return false;
    held.release();  // the response frees it
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    const MHD_Result queued = MHD_queue_response(connection, static_cast<unsigned>(status), response);
    // Only this function's reference is dropped here; the queued response stays with the
    // connection.
    MHD_destroy_response(response);
    // Status and bytes are set even when queuing fails; a nonzero status makes later access calls
    // return early and makes the completion callback log the request.
    record.status = status;
    record.bytes = size;
    return queued == MHD_YES;
}
