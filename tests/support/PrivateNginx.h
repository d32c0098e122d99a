#pragma once

#include <sys/types.h>

#include <string>

#include "support/TempDir.h"

// Debian's nginx as a private instance: its own prefix, configuration, logs
// and caches in a temporary folder, one process in the foreground, on a
// free port of a loopback address.  The caller gives what goes into the
// http block and the server block.
class PrivateNginx {
public:
    PrivateNginx();
    ~PrivateNginx();
    PrivateNginx(const PrivateNginx&) = delete;
    PrivateNginx& operator=(const PrivateNginx&) = delete;

    static constexpr char kProgram[] = "/usr/sbin/nginx";

    // The instance's folder, for caches and files the configuration names.
    std::string Folder() const { return folder_.Path(); }
    // False when nginx did not answer within five seconds; its error log
    // is then in ErrorLog().  workers > 1: a master process and that many
    // worker processes, as nginx runs in production.
    bool Start(const std::string& address, const std::string& httpBlock, const std::string& serverBlock,
               int workers = 1);
    void Stop();
    std::string Site() const { return address_ + ":" + std::to_string(port_); }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    std::string ErrorLog() const;

private:
    TempDir folder_{"vantor-nginx"};
    std::string address_;
    int port_ = 0;
    pid_t pid_ = -1;
};
