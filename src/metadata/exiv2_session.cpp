#include "metadata/exiv2_session.h"

#include <exiv2/error.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <cstring>

namespace corvalen {

namespace {

thread_local bool errorOnThisThread = false;
thread_local bool readLossOnThisThread = false;
thread_local int sessionsOnThisThread = 0;

std::recursive_mutex& exiv2Lock()
{
    static std::recursive_mutex lock;
    return lock;
}

// Exiv2 only warns when it leaves metadata out of a write (an embedded thumbnail or a large tag that
// no longer fits a JPEG's EXIF segment): that loses the user's data, so it counts as an error.
// A block or dataset that Exiv2 could not decode is left out of what it read, and so out of what it
// would write back.
bool tellsOfReadLoss(const char* message)
{
    for (const char* loss : {"Failed to decode ", "Failed to read IPTC dataset", "XMP Toolkit error"}) {
        if (std::strstr(message, loss))
            return true;
    }
    return false;
}

void markErrors(int level, const char* message)
{
    if (!message)
        message = "";
    if (level >= Exiv2::LogMsg::error || (level == Exiv2::LogMsg::warn && std::strstr(message, " not encoded")))
        errorOnThisThread = true;
    if (tellsOfReadLoss(message))
        readLossOnThisThread = true;
}

void lockXmpToolkit(void* mutex, bool lock)
{
    auto* m = static_cast<std::recursive_mutex*>(mutex);
    if (lock)
        m->lock();
    else
        m->unlock();
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(markErrors);
        Exiv2::XmpParser::initialize(lockXmpToolkit, &exiv2Lock());
    });
}

} // namespace

Exiv2Session::Exiv2Session()
    : m_lock(exiv2Lock())
{
    initialiseOnce();
    if (sessionsOnThisThread++ == 0)
        clear();
}

Exiv2Session::~Exiv2Session()
{
    --sessionsOnThisThread;
}

bool Exiv2Session::errorLogged() const
{
    return errorOnThisThread;
}

bool Exiv2Session::readLossLogged() const
{
    return readLossOnThisThread;
}

void Exiv2Session::clear()
{
    errorOnThisThread = false;
    readLossOnThisThread = false;
}

Exiv2Session::Pause::Pause(Exiv2Session& session)
    : m_session(session)
{
    m_session.m_lock.unlock();
}

Exiv2Session::Pause::~Pause()
{
    m_session.m_lock.lock();
}

} // namespace corvalen
