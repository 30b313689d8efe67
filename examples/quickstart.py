"""A short tour of what korvan does today."""

import korvan

print("korvan submodules:", ", ".join(korvan.__all__))
