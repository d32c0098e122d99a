#pragma once

// The test switches that decide how a record is reset before a test and
// whether it counts as working.  Taken from the settings record; "google"
// and "gateway" have no key and stay 0.
struct TestItems {
    bool delay = true;    // TestDelay
    bool anon = true;     // TestAnon
    bool ssl = false;     // TestSSL
    bool email = false;   // TestEmail
    bool google = false;
    bool gateway = false;
};
