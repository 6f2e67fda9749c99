#pragma once

#include <QImage>

namespace vextan::app {

/// The program's logo (a light-grey antenna mast sending radio waves, on white),
/// decoded once from the resources. A null image if the resource could not be
/// decoded: the windows then show their white background where it would be.
const QImage& logoImage();

}  // namespace vextan::app
