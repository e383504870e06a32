#pragma once

namespace corvalen {

// One piece of Exiv2 work on the calling thread. The first session in the process initialises the XMP
// toolkit (with a lock, since the edit engine writes from worker threads) and installs one log
// handler for the whole process: it keeps Exiv2's messages off the terminal and marks the logging
// thread when Exiv2 reports an error it does not throw, such as a failed XMP encoding, or warns that it
// left metadata out of what it wrote.
class Exiv2Session {
public:
    // Clears this thread's error mark.
    Exiv2Session();

    // Exiv2 logged an error on this thread since the session began (or since the last clear()).
    bool errorLogged() const;
    void clear();
};

} // namespace corvalen
