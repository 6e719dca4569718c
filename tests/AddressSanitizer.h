// Kept for the tests that name it so; the check itself is "platform/AddressSanitizer.h".
#pragma once

#include "platform/AddressSanitizer.h"
