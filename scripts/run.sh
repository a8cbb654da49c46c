#!/usr/bin/env bash
# Tries the suite on a sample patient: installs what is missing, builds the
# programs into build/bin (one folder, as installed), makes a sample patient
# of generated dental arches in the data path (default "$HOME/VLD Data", or
# $VLD_DATA_PATH), points the settings at that path, enters the patient into
# vld's patient list and starts vld3d on the patient. Needs a graphical session.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vld3d vld waypost vld_sample_patient vld_sample_record

data_path="${VLD_DATA_PATH:-$HOME/VLD Data}"
patient=$(./build/app3d/vld_sample_patient "$data_path" 000123 --configure)
# vld's database: the one "CX.ini" names, else one made in the data path.
database=$(./build/patientinfo/vld_sample_record "$patient")
echo "Sample patient: $patient"
echo "Patient database: $database"
# "-DX" takes the patient directory with its trailing "/" followed by "DX".
exec ./build/bin/vld3d -DX "${patient}DX"
