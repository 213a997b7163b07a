#pragma once
#include "app/growth/H5listItem.h"

namespace pibo {

// The entries of "h5list2" have the same layout as those of "h5list".
using H5list2Item = H5listItem;

}  // namespace pibo
