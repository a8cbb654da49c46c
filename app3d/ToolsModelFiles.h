#pragma once
// What the Tools window does to the model files of one series: drop the
// older stamped versions, exchange the upper and lower models, turn both by
// half a turn. Model numbers 00 to 99 are handled one at a time; a model's
// settings companion (".ini" in any letter case) goes with it and keeps its
// spelling. Each call is one step of the patient folder's journal: a kill
// at any moment leaves the series as before or as after, a failure leaves
// it as before.
#include <string>

// The settings companion of a model file in directory, by its real name
// (".ini", ".INI", ...); "" when there is none.
std::string FindModelCompanion(const std::string& directory, const std::string& modelName);

// For each model number, keeps the plain model and the newest stamped
// version of the models whose names begin like name (code, date and time),
// deleting the other stamped versions with their companions.
void PruneStampedModels(const std::string& directory, const std::string& name);

// Exchanges the "Upper" and "Lower" codes of every model (and companion) of
// the series that name belongs to. Texture images (".jpg") go with their
// models, and the models of the series that name a renamed image name it by
// its new name, so that a later save of one jaw, which replaces every file
// of its code, never takes the other jaw's texture. On a failure nothing
// has changed and vcl::EOSError is thrown.
void SwapModelFiles(const std::string& directory, const std::string& name);

// Turns every upper and lower model of the series by 180 degrees about the
// z axis, keeping its texture coordinates and "TextureFile" comment. Each
// file is rewritten through a temporary file and a rename; an unreadable
// model throws vcl::EFOpenError, a failed write vcl::EFCreateError; the
// file is then left as it was.
void RotateModelFiles(const std::string& directory, const std::string& name);

// The Tools window's Swap U/L on one series as one step: the older stamped
// versions of the given models go (PruneStampedModels), the jaws are
// exchanged (SwapModelFiles) and, with rotate, turned (RotateModelFiles).
// upperName and lowerName are the series' main models ("" when missing).
void SwapSeriesModels(const std::string& directory, const std::string& upperName, const std::string& lowerName,
                      bool rotate);
