#pragma once
#include <string>

#include "platform/host.h"
#include "platform/picture.h"

namespace vorel {

// Loads a button picture from a relative path through the path-resolution component. A picture
// that cannot be loaded shows "Picture '<file>' can not be loaded !" and gives an empty picture;
// nothing is reported and no failure reaches the caller.
PicturePtr LadeBild(Host& host, const std::string& Pfad);

}  // namespace vorel
