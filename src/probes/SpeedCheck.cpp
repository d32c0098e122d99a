#include "probes/SpeedCheck.h"

#include "probes/SpeedTarget.h"

CSpeedCheck::CSpeedCheck() : shared_(noRecords_, noRecords_, working_, anonymous_) {}

int CSpeedCheck::Probe(ProxyEndpoint& proxy, const CSettings& settings) {
    {
        std::lock_guard guard(lock_);
        if (cancelled_) return -1;
        // The worker reads its settings while it probes; they change only
        // here, between probes.
        shared_.settings = settings;
        shared_.settings.TestAgainst = 0;
        shared_.speedUrl = settings.TestAgainstUrl;
        shared_.speedHost = HostOfTestUrl(settings.TestAgainstUrl, true);
        shared_.speedKeyword = settings.TestAgainstKeyword;
        if (!worker_) worker_ = std::make_unique<CInternetThread>(shared_);
    }
    worker_->SetAddress(proxy);
    const int latency = worker_->SpeedProbe();
    proxy.kind = worker_->Proxy().kind;
    // Without a keyword any reply counts, but no reply at all never does.
    if (worker_->Response().empty()) return -1;
    // A proxy that answers only after Timeout is too slow to browse through.
    return latency > settings.Timeout * 1000 ? -1 : latency;
}

void CSpeedCheck::Cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
    if (worker_) worker_->Kill();
}
