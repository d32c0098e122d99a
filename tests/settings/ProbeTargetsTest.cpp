/*
 * Checks ParseHttpsUrl and ParseMailHost against two tables of inputs. For each input it checks
 * whether it is accepted and, if so, what host, port and path or host:port comes out. A refused
 * input is checked only for the false return.
 */
#include <gtest/gtest.h>

#include "settings/ProbeTargets.h"

// The https test URL and the mail server as the settings hold them: what is
// taken, and what could end the CONNECT line or add a header is refused.
TEST(ProbeTargets, HttpsUrlsAndMailHosts) {
    struct UrlCase {
        const char* url;
        bool ok;
        const char* host;
        int port;
        const char* path;
    };
    // Scheme letters may be either case, a missing port means 443 and a missing path means "/",
    // and the fragment after '#' is dropped while the query stays. An empty host, port 0, a port
    // above 65535, an empty port, spaces, CR LF and user info are refused.
    const UrlCase urls[] = {
        {"https://www.wikipedia.org/", true, "www.wikipedia.org", 443, "/"},
        {"HTTPS://Example.org", true, "Example.org", 443, "/"},
        {"https://127.0.0.9:8443/tls.html?x=1#top", true, "127.0.0.9", 8443, "/tls.html?x=1"},
        {"http://www.wikipedia.org/", false, "", 0, ""},
        {"ftp://host/", false, "", 0, ""},
        {"www.wikipedia.org", false, "", 0, ""},
        {"https://", false, "", 0, ""},
        {"https://host:0/", false, "", 0, ""},
        {"https://host:70000/", false, "", 0, ""},
        {"https://host:/", false, "", 0, ""},
        {"https://ho st/", false, "", 0, ""},
        {"https://host\r\nX-Injected: 1/", false, "", 0, ""},
        {"https://host/a b", false, "", 0, ""},
        {"https://user@host/", false, "", 0, ""},
    };
    for (const UrlCase& c : urls) {
        SCOPED_TRACE(c.url);
        HttpsTarget target;
        ASSERT_EQ(ParseHttpsUrl(c.url, target), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
        EXPECT_EQ(target.path, c.path);
    }
    struct MailCase {
        const char* text;
        bool ok;
        const char* hostPort;
    };
    // A host without a port gets 25, and a port that is not digits is refused.
    const MailCase hosts[] = {
        {"smtp.gmail.com", true, "smtp.gmail.com:25"},
        {"127.0.0.9:2525", true, "127.0.0.9:2525"},
        {"", false, ""},
        {"mail host", false, ""},
        {"mail:port", false, ""},
        {"mail\r\n", false, ""},
    };
    for (const MailCase& c : hosts) {
        SCOPED_TRACE(c.text);
        MailTarget target;
        ASSERT_EQ(ParseMailHost(c.text, target), c.ok);
        if (c.ok) {
            EXPECT_EQ(target.HostPort(), c.hostPort);
        }
    }
}
