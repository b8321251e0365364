#pragma once
// A failed read of a list's or a dialog's data, as the user is told of it.
#include <QString>

#include <exception>

// What an exception says: the message of one of ours (a database or ERP
// error), the text of any other.
QString ExceptionText(const std::exception& e);
// Tells the user data could not be read (the connection may be gone), and why.
void ShowDataLoadFailed(const QString& AReason);
