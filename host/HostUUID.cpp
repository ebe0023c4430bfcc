/*
 * Fills a buffer with random bytes from getrandom and, when that fails, lets a read of
 * /dev/urandom supply what is still lacking.
 */
#include <host/HostUUID.h>

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace host {

namespace {

    bool ReadURandom(uint8_t* out, size_t size)
    {
        int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::read(fd, out + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            // End of file counts as failure too; looping on a read of 0 bytes would never finish.
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
        return done == size;
    }

} // namespace

bool RandomBytes(void* out, size_t size)
{
    auto* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::getrandom(bytes + done, size - done, 0);
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes already delivered stay: if 256 of 300 are in place, only the last 44 come from the
        // device.
        if (n <= 0)
            return ReadURandom(bytes + done, size - done);
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace host
