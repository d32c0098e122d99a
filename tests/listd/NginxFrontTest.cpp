// nginx in front of the service as the README sets it up: list replies
// cached for a minute under the list's type and the client's version, the
// pages passed through.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "download/ListReply.h"
#include "download/WebFetch.h"
#include "support/ListdProcess.h"
#include "support/PrivateNginx.h"
#include "support/TempDir.h"

namespace {

// When a version is given, the value after "v=" up to the next '&' is replaced: "v=110&id=..."
// with "100" becomes "v=100&id=...".
std::string Get(const std::string& site, ListType type, const std::string& version = "") {
    std::string url = ListRequestUrl(site, "id", "", type);
    if (!version.empty()) url.replace(url.find("v=") + 2, url.find('&', url.find("v=")) - url.find("v=") - 2, version);
    return FetchUrlText(url, true, 5, WebConnection{});
}

TEST(NginxFront, DownloadsThroughNginxWithListsCachedForAMinute) {
    if (ListdProcess::Program().empty()) GTEST_SKIP() << "VANTOR_BUILD_DIR not set";
    // Skipped when the nginx binary at PrivateNginx::kProgram is not executable.
    if (access(PrivateNginx::kProgram, X_OK) != 0) GTEST_SKIP() << "nginx-light is not installed";
    TempDir lists;
    ASSERT_TRUE(WriteWholeFile(lists.File("normal.txt"), "1.2.3.4:80\n5.6.7.8:3128\n"));
    ASSERT_TRUE(WriteWholeFile(lists.File("premium.txt"), "1.1.1.1:80#1#US\n"));
    ListdProcess listd;
    ASSERT_TRUE(listd.Start({"--lists", lists.Path(), "--listen", "127.0.0.9:0"})) << listd.Output();
    PrivateNginx nginx;
    // The cache key holds only the type and version arguments, so requests that differ in id or
    // email share one cached reply.
    const std::string http = "  proxy_cache_path " + nginx.Folder() + "/cache keys_zone=vantor_lists:1m max_size=256m;\n"
                             "  upstream vantor_listd { server " + listd.Site() + "; keepalive 16; }\n";
    // HTTP/1.1 with an empty Connection header lets nginx reuse the keepalive connections to the
    // upstream. Replies with status 200 and 404 are cached for one minute.
    const std::string server =
        "    proxy_http_version 1.1;\n    proxy_set_header Connection \"\";\n"
        "    location = /getproxylist.php {\n      proxy_pass http://vantor_listd;\n"
        "      proxy_cache vantor_lists;\n      proxy_cache_key \"$arg_type:$arg_v\";\n"
        "      proxy_cache_valid 200 404 1m;\n    }\n"
        "    location / { proxy_pass http://vantor_listd; }\n";
    ASSERT_TRUE(nginx.Start("127.0.28.1", http, server)) << nginx.ErrorLog();

    struct Case {
        const char* what;
        ListType type;
        std::string version;
    };
    // Each reply is fetched straight from the service first, then through nginx, which must pass
    // it on unchanged. The old client's version 100 is cached apart from the premium list fetched
    // at 110.
    for (const Case& c : {Case{"the encoded normal list", kListNormal, ""}, Case{"a premium list", kListPremium, ""},
                          Case{"a missing list", kListHttps, ""}, Case{"an old client", kListPremium, "100"}}) {
        SCOPED_TRACE(c.what);
        const std::string direct = Get(listd.Site(), c.type, c.version);
        ASSERT_FALSE(direct.empty());
        EXPECT_EQ(Get(nginx.Site(), c.type, c.version), direct);
    }
    EXPECT_EQ(FetchUrlText("http://" + nginx.Site() + "/vnt_version.html", true, 5, WebConnection{}), "1.29");

    // A new premium list: the service has it at once, nginx keeps the
    // reply it cached for the rest of the minute.
    ASSERT_TRUE(WriteWholeFile(lists.File("premium.new"), "2.2.2.2:8080#2#DE\n"));
    ASSERT_EQ(std::rename(lists.File("premium.new").c_str(), lists.File("premium.txt").c_str()), 0);
    EXPECT_EQ(Get(listd.Site(), kListPremium), "#list\n2.2.2.2:8080#2#DE\n");
    // The premium reply cached in the loop above is still inside its minute, so nginx returns the
    // old list.
    EXPECT_EQ(Get(nginx.Site(), kListPremium), "#list\n1.1.1.1:80#1#US\n");
}

}  // namespace
