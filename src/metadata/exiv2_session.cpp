#include "metadata/exiv2_session.h"

#include <exiv2/error.hpp>
#include <exiv2/xmp_exiv2.hpp>

#include <mutex>

namespace corvalen {

namespace {

thread_local bool errorOnThisThread = false;

void markErrors(int level, const char*)
{
    if (level >= Exiv2::LogMsg::error)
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
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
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
