// Resource holder; the artwork is compiled in by qt_add_resources.
