#pragma once

class QString;

// The engine type for a path, from the text after its last ".".
int engineTypeForPath(const QString &path);
