// GDAL opens and reads the files of a data set by itself, and more of them
// than the one named (a VRT's sources, a Shapefile's .dbf, the file inside a
// /vsizip/ or /vsigzip/ path), where a FIFO or a device found at a name
// would keep an open or a read waiting for good. While a fifo_watch lives, a
// thread looks at each thread of the process every tenth of a second; one
// that has waited longer than the bound in an open or a read of a FIFO or a
// device is interrupted by a signal (without restart, so the call fails
// with EINTR and GDAL fails the data set), and the file is named for the
// command's message. Waits on a regular file, a socket or a folder are
// never touched: a disk or a database server takes its time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace kestran::gis {

class fifo_watch {
public:
    explicit fifo_watch(std::chrono::milliseconds bound = std::chrono::seconds(2));
    ~fifo_watch();
    fifo_watch(const fifo_watch&) = delete;
    fifo_watch& operator=(const fifo_watch&) = delete;

    // The file a wait was interrupted on ("" while none was).
    std::string interrupted() const;
    std::chrono::milliseconds bound() const { return bound_; }

private:
    void watch();

    std::chrono::milliseconds bound_;
    mutable std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::string interrupted_;
    std::thread watcher_;
};

// The bound in words for a message ("2 seconds").
std::string bound_words(const fifo_watch& watch);

}  // namespace kestran::gis
