#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct evp_md_ctx_st;

// MD5 as 32 lower-case hexadecimal digits.
class CMd5 {
public:
    CMd5();
    ~CMd5();
    CMd5(const CMd5&) = delete;
    CMd5& operator=(const CMd5&) = delete;

    void Update(const void* data, size_t size);
    // Empty when the digest could not be made.
    std::string Finish();

private:
    evp_md_ctx_st* ctx_;
};

// The MD5 of a stream of blocks, made on a thread of its own while the
// caller goes on producing the next blocks: the digest is the slowest step
// of writing a list file, and on a second core it costs no time beside the
// encoding and the writing.  Holds at most a few blocks at a time.
class CBlockDigest {
public:
    CBlockDigest();
    ~CBlockDigest();
    CBlockDigest(const CBlockDigest&) = delete;
    CBlockDigest& operator=(const CBlockDigest&) = delete;

    // Hands a block over and returns an empty one (with room) to fill next;
    // waits while the digest is several blocks behind.
    std::string Add(std::string block);
    // The digest of every block added, in order; once.
    std::string Finish();

private:
    void Run();

    static constexpr size_t kBehind = 3;
    CMd5 md5_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> pending_;
    std::vector<std::string> spare_;
    bool finishing_ = false;
    bool finished_ = false;
    std::thread thread_;
};
