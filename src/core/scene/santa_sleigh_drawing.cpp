// The drawing of SantaSleighSystem: the sleigh, its reindeer team and the gifts.

#include "core/scene/santa_sleigh_system.h"

namespace mistvale {

// Drawing is not built yet: nothing is appended.

void SantaSleighSystem::appendGeometry(OverlayVertexWriter&, bool, bool, float) const {}

void SantaSleighSystem::appendSpriteCommands(std::vector<SpriteDrawCommand>&, bool, bool) const {}

}  // namespace mistvale
