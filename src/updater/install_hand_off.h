#pragma once

#include "values/user_error.h"

namespace corvalen {

// The running copy cannot be replaced in place; the message tells the user how to finish by hand.
class InstallHandOff : public UserError {
public:
    using UserError::UserError;
};

} // namespace corvalen
