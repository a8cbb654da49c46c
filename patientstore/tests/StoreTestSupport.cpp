#include "StoreTestSupport.h"

#include <stdexcept>

#include "general/Exceptions.h"

std::string ThrownText(const std::function<void()>& call)
{
    try {
        call();
    } catch (const vcl::Exception& e) {
        return "vcl:" + e.Message();
    } catch (const zelutil::CanceledException&) {
        return "canceled";
    } catch (const std::exception& e) {
        return std::string("std:") + e.what();
    }
    return "none";
}
