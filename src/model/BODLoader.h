// The model library: Vorlan models (".bod" text, ".pbd" packages) read without GL and put into a GL context.
// A load is two calls:
//
//     ModelFile file;
//     model.PrepareRead(file);  // what every load of this owner carries over
//     const ReadOutcome outcome = ReadModelFile(file, "ship.pbd", "textures/");  // no GL, any thread
//     const bool shown = model.Install(std::move(file), outcome);  // the owner's GL context current
//
// LoadedModel::LoadBOD is those calls on one thread; the window reads on a thread of its own (BackgroundRead.h).
// Failures raise a ModelError with the text the user sees; a refused file makes Install return false.
//
//   ModelRecords.h  the store a load fills (materials, vertices, triangles, texture numbers) and the errors
//   ModelReading.h  no GL: limits, the line parser and text stream, packages, texture decoding, ReadModelFile
//   LoadedModel.h   GL: texture names, the display-list builder, the built-in model, LoadedModel
//   DrawingRules.h  how any model is put on the screen: scale, projections, camera distances, fallback material
#pragma once

#include "LoadedModel.h"   // IWYU pragma: export
#include "ModelReading.h"  // IWYU pragma: export
#include "ModelRecords.h"  // IWYU pragma: export
