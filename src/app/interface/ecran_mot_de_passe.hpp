// The manager's password change screen.
#pragma once

/// After a confirmation, reads the new password twice and a shift of 0 or more, and stores
/// them through the password store. A first typing over 20 characters, typings that differ or
/// a file that cannot be written leave the old password in place; raises FinDeSaisie.
void affichModifMDP();
