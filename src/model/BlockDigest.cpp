/*
 * Computes an MD5 through OpenSSL's EVP interface and, in CBlockDigest, feeds it from a worker
 * thread: Add queues blocks under lock_, Run takes them in arrival order and digests them outside
 * the lock, and emptied strings return through spare_ for reuse. Finish comes after the last Add;
 * it lets Run drain the queue, joins it and reads the digest.
 */
#include "model/BlockDigest.h"

#include <openssl/evp.h>

#include <system_error>

CMd5::CMd5() : ctx_(EVP_MD_CTX_new()) {
    // A failed init leaves ctx_ null, which Update ignores and Finish turns into an empty string.
    if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr) != 1) {
        EVP_MD_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

CMd5::~CMd5() { EVP_MD_CTX_free(ctx_); }

void CMd5::Update(const void* data, size_t size) {
    if (ctx_ && size > 0 && EVP_DigestUpdate(ctx_, data, size) != 1) {
        EVP_MD_CTX_free(ctx_);
        ctx_ = nullptr;
    }
}

std::string CMd5::Finish() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_, digest, &length) != 1) return "";
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first: the byte 0xA3 gives "a3".
        text.push_back(kHex[digest[i] >> 4]);
        text.push_back(kHex[digest[i] & 15]);
    }
    return text;
}

CBlockDigest::CBlockDigest() {
    try {
        // Started in the body, so every member Run touches is already constructed.
        thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had (a test run may hold a thousand): the blocks
        // are digested as they come.
    }
}

CBlockDigest::~CBlockDigest() { Finish(); }

std::string CBlockDigest::Add(std::string block) {
    if (!thread_.joinable()) {
        md5_.Update(block.data(), block.size());
        block.clear();
        return block;
    }
    std::unique_lock guard(lock_);
    // Holds the producer back once kBehind (3) blocks are queued; Run's notify wakes it.
    changed_.wait(guard, [this] { return pending_.size() < kBehind; });
    pending_.push_back(std::move(block));
    std::string next;
    if (!spare_.empty()) {
        next = std::move(spare_.back());
        spare_.pop_back();
    }
    guard.unlock();
    changed_.notify_all();
    return next;
}

std::string CBlockDigest::Finish() {
    // Makes the destructor's call after an explicit Finish return at once instead of joining a
    // second time.
    if (finished_) return "";
    finished_ = true;
    if (!thread_.joinable()) return md5_.Finish();
    {
        std::lock_guard guard(lock_);
        finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return md5_.Finish();
}

void CBlockDigest::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        changed_.wait(guard, [this] { return !pending_.empty() || finishing_; });
        // Returns only with the queue empty, so every block added before Finish is digested.
        if (pending_.empty()) return;
        std::string block = std::move(pending_.front());
        pending_.pop_front();
        guard.unlock();
        changed_.notify_all();
        // Digested with the lock released so Add can queue the next block meanwhile; clear keeps
        // the string's capacity for reuse.
        md5_.Update(block.data(), block.size());
        block.clear();
        guard.lock();
        spare_.push_back(std::move(block));
    }
}
