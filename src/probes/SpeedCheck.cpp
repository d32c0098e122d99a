#include "probes/SpeedCheck.h"

#include "probes/SpeedTarget.h"

CSpeedCheck::CSpeedCheck() : shared_(noRecords_, noRecords_, working_, anonymous_), probe_(shared_) {}

int CSpeedCheck::Probe(ProxyEndpoint& proxy, const CSettings& settings) {
    {
        std::lock_guard guard(lock_);
        if (cancelled_) return -1;
        // The probe reads its settings while it probes; they change only
        // here, between probes.
        shared_.settings = settings;
        shared_.settings.TestAgainst = 0;
        shared_.speedUrl = settings.TestAgainstUrl;
        shared_.speedHost = HostOfTestUrl(settings.TestAgainstUrl, true);
        shared_.speedKeyword = settings.TestAgainstKeyword;
    }
    probe_.SetAddress(proxy);
    const int latency = loop_.RunToEnd(probe_.SpeedProbe());
    proxy.kind = probe_.Proxy().kind;
    // Without a keyword any reply counts, but no reply at all never does.
    if (probe_.Response().empty()) return -1;
    // A proxy that answers only after Timeout is too slow to browse through.
    return latency > settings.Timeout * 1000 ? -1 : latency;
}

void CSpeedCheck::Cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    loop_.Kill();
}
