#!/usr/bin/env bash
# Tries the 3D program on a sample patient: installs what is missing, builds
# the program, makes a sample patient of generated dental arches in the data
# path (default "$HOME/VLD Data", or $VLD_DATA_PATH), points the settings at
# that path and starts vld3d on the patient. Needs a graphical session.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vld3d vld_sample_patient

data_path="${VLD_DATA_PATH:-$HOME/VLD Data}"
patient=$(./build/app3d/vld_sample_patient "$data_path" 000123 --configure)
echo "Sample patient: $patient"
# "-DX" takes the patient directory with its trailing "/" followed by "DX".
exec ./build/app3d/vld3d -DX "${patient}DX"
