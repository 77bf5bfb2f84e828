// The model library: Vorlan models (".bod" text, ".pbd" packages) read without GL and put into a GL context.
// A load is two calls:
//
//     ModelFile file;  // no GL, any thread
//     const ReadOutcome outcome = ReadModelFile(file, "ship.pbd", "textures/");
//     if (outcome == ReadOutcome::Read) model.Install(std::move(file));  // the owner's GL context current
//
// LoadedModel::LoadBOD makes both calls on one thread; the window reads on a thread of its own
// (BackgroundRead.h). Failures raise a ModelError with the text the user sees.
//
//   ModelRecords.h  the store a load fills (materials, vertices, triangles, texture numbers) and the errors
//   ModelReading.h  no GL: limits, the line parser and text stream, packages, texture decoding, ReadModelFile
//   LoadedModel.h   GL: texture names, the display-list builder, the built-in model, LoadedModel
//   DrawingRules.h  how any model is put on the screen: scale, handedness, camera distances, background
#pragma once

#include "LoadedModel.h"   // IWYU pragma: export
#include "ModelReading.h"  // IWYU pragma: export
#include "ModelRecords.h"  // IWYU pragma: export
