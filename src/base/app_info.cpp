#include "base/app_info.hpp"
