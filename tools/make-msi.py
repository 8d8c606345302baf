#!/usr/bin/env python3
"""Makes the Windows installer from the folder that the zip is made of.

    make-msi.py STAGE OUT.msi VERSION ICON

Writes a WiX source for every file in STAGE and builds it with Debian's wixl
(msitools), then adjusts two things wixl cannot express (see below) with
msibuild. Installs per machine into Program Files\\TALVIRON, with Start-menu
entries for the window and for the guide, and an entry in Apps.
"""

import os
import subprocess
import sys
import tempfile
import uuid
from xml.sax.saxutils import quoteattr

# Never change: Windows knows every build of TALVIRON by it, and a new MSI
# replaces an installed one only when this matches.
UPGRADE_CODE = "f0b3967b-e82c-4877-83fb-612d6b068117"
# Components keep their GUIDs from build to build, derived from their path,
# so an upgrade sees the same component (and leaves an edited talviron.ini).
COMPONENT_NAMESPACE = uuid.UUID(UPGRADE_CODE)

# wixl drops a non-ASCII name without a word; inside the MSI the guide has an
# ASCII name, which the guide itself gives.
MSI_NAMES = {"ПРОЧИТАЙ.txt": "README-uk.txt"}
GUIDE = "README-uk.txt"
SETTINGS = "talviron.ini"


def ident(prefix, relative):
    """An MSI identifier: letters, digits, _ and ., unique per path."""
    digest = uuid.uuid5(COMPONENT_NAMESPACE, relative).hex[:12]
    cleaned = "".join(c if c.isalnum() and c.isascii() else "_" for c in relative)[:40]
    return f"{prefix}_{cleaned}_{digest}"


def tree(stage):
    """{folder relative to stage: [file names inside the MSI]} and sources."""
    folders, sources = {}, {}
    for folder, dirs, names in os.walk(stage):
        dirs.sort()
        relative_folder = os.path.relpath(folder, stage).replace(os.sep, "/")
        relative_folder = "" if relative_folder == "." else relative_folder
        folders.setdefault(relative_folder, [])
        for name in sorted(names):
            msi_name = MSI_NAMES.get(name, name)
            if not msi_name.isascii() or (relative_folder and not relative_folder.isascii()):
                sys.exit(f"make-msi.py: {relative_folder}/{name} has a non-ASCII name, which wixl would drop")
            relative = f"{relative_folder}/{msi_name}" if relative_folder else msi_name
            folders[relative_folder].append(msi_name)
            # wixl takes only paths relative to the folder it runs in.
            sources[relative] = os.path.relpath(os.path.join(folder, name), stage)
    return folders, sources


def wxs(stage, version, icon):
    folders, sources = tree(stage)
    for needed in ("talviron.exe", GUIDE, SETTINGS):
        if needed not in sources:
            sys.exit(f"make-msi.py: {stage} has no {needed}")
    components = []

    def directory(relative, indent):
        lines = []
        for name in folders[relative]:
            path = f"{relative}/{name}" if relative else name
            component = ident("c", path)
            components.append(component)
            lines.append(
                f'{indent}<Component Id="{component}" Guid="{uuid.uuid5(COMPONENT_NAMESPACE, path)}" Win64="yes">'
                f'<File Id="{ident("f", path)}" Name={quoteattr(name)} Source={quoteattr(sources[path])} '
                f'KeyPath="yes"/></Component>')
        children = sorted(f for f in folders if f and os.path.dirname(f) == relative)
        for child in children:
            lines.append(f'{indent}<Directory Id="{ident("d", child)}" Name={quoteattr(os.path.basename(child))}>')
            lines.extend(directory(child, indent + "  "))
            lines.append(f"{indent}</Directory>")
        return lines

    files = "\n".join(directory("", "          "))
    refs = "\n".join(f'      <ComponentRef Id="{c}"/>' for c in components + ["StartMenu"])
    return f"""<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="*" Name="TALVIRON" Language="1033" Version="{version}" Manufacturer="TALVIRON"
           UpgradeCode="{UPGRADE_CODE}">
    <Package InstallerVersion="500" Compressed="yes" InstallScope="perMachine"
             Description="TALVIRON {version}" Comments="Export of a final grade from VELINOR"/>
    <Media Id="1" Cabinet="talviron.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer TALVIRON is already installed."/>
    <Icon Id="talviron.ico" SourceFile={quoteattr(os.path.relpath(icon, stage))}/>
    <Property Id="ARPPRODUCTICON" Value="talviron.ico"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFiles64Folder">
        <Directory Id="INSTALLDIR" Name="TALVIRON">
{files}
        </Directory>
      </Directory>
      <!-- The window's entry starts it in its own folder, never in a user's
           folder: Windows Installer would resolve that once, for whoever
           installs (an administrator, or SYSTEM under Group Policy), and
           every other user's export would go there. The window itself turns
           to the Documents of whoever started it when its own folder refuses
           the file. -->
      <Directory Id="ProgramMenuFolder">
        <Directory Id="MenuFolder" Name="TALVIRON">
          <Component Id="StartMenu" Guid="{uuid.uuid5(COMPONENT_NAMESPACE, 'start menu')}" Win64="yes">
            <Shortcut Id="WindowShortcut" Name="TALVIRON" Description="Export of a final grade from VELINOR"
                      Target="[INSTALLDIR]talviron.exe" WorkingDirectory="INSTALLDIR"/>
            <Shortcut Id="GuideShortcut" Name="TALVIRON - README (uk)" Target="[INSTALLDIR]{GUIDE}"
                      WorkingDirectory="INSTALLDIR"/>
            <RemoveFolder Id="RemoveMenuFolder" On="uninstall"/>
            <RegistryValue Root="HKLM" Key="Software\\TALVIRON" Name="StartMenu" Type="integer" Value="1"
                           KeyPath="yes"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1">
{refs}
    </Feature>
  </Product>
</Wix>
"""


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    stage, out, version, icon = sys.argv[1:]
    settings = ident("c", SETTINGS)
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "talviron.wxs")
        with open(source, "w", encoding="utf-8") as f:
            f.write(wxs(stage, version, icon))
        partial = out + ".partial"
        subprocess.run(["wixl", "-a", "x64", "-o", os.path.abspath(partial), source], check=True, cwd=stage)
    # What wixl has no attribute for:
    # - the old version goes after the new one is in place (wixl removes it
    #   first), so files common to both stay, talviron.ini among them;
    # - talviron.ini is never overwritten (NeverOverwrite, 128, beside
    #   Win64, 256): a school's edited settings survive an upgrade.
    for query in (
        "UPDATE InstallExecuteSequence SET Sequence = 6601 WHERE Action = 'RemoveExistingProducts'",
        f"UPDATE Component SET Attributes = 384 WHERE Component = '{settings}'",
    ):
        subprocess.run(["msibuild", partial, "-q", query], check=True)
    os.replace(partial, out)


if __name__ == "__main__":
    main()
