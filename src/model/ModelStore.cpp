// The program-wide model that the viewer shows.
#include "BODLoader.h"

namespace {

ModelStore MakeProgramModel() {
    ModelStore store;
    store.TextureLoader = &LoadTexture;
    return store;
}

}  // namespace

ModelStore Model = MakeProgramModel();
