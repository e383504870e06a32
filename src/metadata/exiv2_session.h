#pragma once

#include <mutex>

namespace corvalen {

// One piece of Exiv2 work on the calling thread. Exiv2 0.27 is not safe across threads (its XMP
// handling loses properties of a packet being written while another thread parses one, even with the
// toolkit's own lock), so a session holds the one process-wide Exiv2 lock while it lives: every use of
// Exiv2 anywhere in the application happens inside one. Sessions nest on one thread.
//
// The first session in the process initialises the XMP toolkit and installs one log handler for the
// whole process: it keeps Exiv2's messages off the terminal and marks the logging thread when Exiv2
// reports an error it does not throw, such as a packet it could not parse or a failed XMP encoding,
// or warns that it left metadata out of what it wrote.
class Exiv2Session {
public:
    // Takes the lock; the outermost session on a thread clears the thread's error mark.
    Exiv2Session();
    ~Exiv2Session();
    Exiv2Session(const Exiv2Session&) = delete;
    Exiv2Session& operator=(const Exiv2Session&) = delete;

    // Exiv2 logged an error on this thread since the session began (or since the last clear()).
    bool errorLogged() const;
    // Exiv2 logged that it could not decode a metadata block or dataset, which it then left out (an XMP
    // packet that does not parse, a damaged IPTC block): writing it back would lose what it held.
    bool readLossLogged() const;
    void clear();

    // Lets other threads use Exiv2 while this one does work that needs none of it (writing a file);
    // the lock is taken back when the pause ends. Only what Exiv2 no longer touches may be used.
    class Pause {
    public:
        explicit Pause(Exiv2Session& session);
        ~Pause();
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        Exiv2Session& m_session;
    };

private:
    std::unique_lock<std::recursive_mutex> m_lock;
};

} // namespace corvalen
