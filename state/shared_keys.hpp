// Hands the players' steering keys to the PC, so that a gamepad types the
// keys in force at once. Called wherever the keys change.
#pragma once

void ShareSteeringKeys();
