#pragma once
// The description of LodrixLib 1.0: _DLodrix, _DLodrixEvents and the control class Lodrix.

#include "platform/TypeLibrary.h"

namespace lodrix {

const platform::TypeLibraryDesc& TypeLibrary();
const platform::TypeDesc& DispatchType();

}  // namespace lodrix
