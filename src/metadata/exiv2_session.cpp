#include "metadata/exiv2_session.h"

#include <exiv2/error.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <cstring>
#include <mutex>

namespace corvalen {

namespace {

thread_local bool errorOnThisThread = false;

// Exiv2 only warns when it leaves metadata out of a write (an embedded thumbnail or a large tag that
// no longer fits a JPEG's EXIF segment): that loses the user's data, so it counts as an error.
void markErrors(int level, const char* message)
{
    if (level >= Exiv2::LogMsg::error
        || (level == Exiv2::LogMsg::warn && message && std::strstr(message, " not encoded")))
        errorOnThisThread = true;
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
        static std::recursive_mutex xmpToolkit;
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::warn);
        Exiv2::LogMsg::setHandler(markErrors);
        Exiv2::XmpParser::initialize(lockXmpToolkit, &xmpToolkit);
    });
}

} // namespace

Exiv2Session::Exiv2Session()
{
    initialiseOnce();
    clear();
}

bool Exiv2Session::errorLogged() const
{
    return errorOnThisThread;
}

void Exiv2Session::clear()
{
    errorOnThisThread = false;
}

} // namespace corvalen
