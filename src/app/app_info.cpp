#include "app/app_info.hpp"
