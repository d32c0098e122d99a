#include "probes/Thread.h"

#include <limits.h>

#include <algorithm>

CThread::~CThread() { Join(); }

bool CThread::Start(std::size_t stackSize) {
    if (used_) return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    pthread_attr_setstacksize(&attributes, std::max<std::size_t>(stackSize, PTHREAD_STACK_MIN));
    running_.store(true, std::memory_order_release);
    int result = pthread_create(&thread_, &attributes, &CThread::Entry, this);
    pthread_attr_destroy(&attributes);
    if (result != 0) {
        running_.store(false, std::memory_order_release);
        return false;
    }
    started_ = true;
    used_ = true;
    return true;
}

void CThread::Kill() { killed_.store(true, std::memory_order_release); }

void CThread::Join() {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    started_ = false;
}

void* CThread::Entry(void* self) {
    auto* thread = static_cast<CThread*>(self);
    thread->Run();
    // Copied first: once running_ is false the owner may go on, but it joins
    // before it deletes, so the hook may still run here.
    std::function<void()> hook = thread->endedHook_;
    thread->running_.store(false, std::memory_order_release);
    if (hook) hook();
    return nullptr;
}
