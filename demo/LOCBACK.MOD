Demo mode LOCBACK: Localizer back course in steady rain.
